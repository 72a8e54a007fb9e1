// Temporaries that a line makes for a library's call: one given to push_back, whose destructor
// runs as the statement ends, and a string that emplace_back's code makes from a literal.
#include <iostream>
#include <string>
#include <vector>

struct Point {
    int x;
    Point(int a) : x(a) {}
    ~Point()
    {
        std::cout << "gone " << x << "\n";
    }
};

struct Student {
    std::string name;
    Student(std::string const& n) : name(n) {}
};

int main()
{
    std::vector<Point> pts;
    pts.reserve(4);
    pts.push_back(Point(3));
    std::vector<Student> all;
    all.emplace_back("Ann");
    std::cout << pts.size() << all.size() << "\n";
}
