// A function's name as explain says it at a mark, from the name that the demangler of libstdc++
// or of libc++ gives: without its return type, template arguments and parameters, whatever
// brackets and spaces the rest of the name holds.
#include "why.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table: a name as a demangler gives it and the words expected for it. Both members
// point at string literals, which last as long as the program, so nothing here owns or frees
// memory.
struct Named {
    char const* demangled;
    char const* said;
};

} // namespace

// Parameters go only from the end of a name: walk(int)::Local::step() keeps the (int) of the
// function that holds Local. The library namespaces __1 and __cxx11 are expected to vanish too, so
// that both libraries give the same words. A conversion to basic_string of char is said as
// std::string, while the one of wchar_t stays std::basic_string.
TEST(FunctionNames, AreSaidWithoutReturnTypeTemplatesOrParameters)
{
    // Long names are split into adjacent literals that the compiler joins, so within a row the one
    // comma between literals stands before the expected words.
    std::vector<Named> const cases = {
        {"main", "main"},
        {"write", "write"},
        {"show(std::map<int, int, std::less<int>, std::allocator<std::pair<int const, int> > > "
         "const&)",
         "show"},
        {"CheckedReads::read(int&)", "CheckedReads::read"},
        {"int maximum<int>(int, int, int)", "maximum"},
        {"std::map<int, int, std::less<int>, std::allocator<std::pair<int const, int> > >::insert("
         "std::pair<int const, int> const&)",
         "std::map::insert"},
        {"std::__1::vector<int, std::__1::allocator<int> >::push_back(int const&)",
         "std::vector::push_back"},
        {"(anonymous namespace)::make()", "(anonymous namespace)::make"},
        {"(anonymous namespace)::Box::fill(int) const", "(anonymous namespace)::Box::fill"},
        {"bool operator< <int>(std::vector<int, std::allocator<int> > const&, "
         "std::vector<int, std::allocator<int> > const&)",
         "operator<"},
        {"std::ostream& operator<<(std::ostream&, Point const&)", "operator<<"},
        {"Point::operator==(Point const&) const", "Point::operator=="},
        {"Grid::operator()(int, int) &&", "Grid::operator()"},
        {"operator new[](unsigned long)", "operator new[]"},
        {"decltype(auto) g<int>(int)", "g"},
        {"decltype ({parm#1}+{parm#2}) add<int>(int, int)", "add"},
        {"Foo::operator std::__cxx11::basic_string<char, std::char_traits<char>, "
         "std::allocator<char> >() const",
         "Foo::operator std::string"},
        {"Foo::operator std::__1::basic_string<char, std::__1::char_traits<char>, "
         "std::__1::allocator<char> >() const",
         "Foo::operator std::string"},
        {"Foo::operator std::__cxx11::basic_string<wchar_t, std::char_traits<wchar_t>, "
         "std::allocator<wchar_t> >() const",
         "Foo::operator std::basic_string"},
        {"Foo::operator int() const", "Foo::operator int"},
        {"walk(int)::Local::step()", "walk(int)::Local::step"},
        {"main::{lambda(int)#1}::operator()(int) const", "a lambda in main"},
        {"main::'lambda'(int)::operator()(int) const", "a lambda in main"},
        {"_GLOBAL__sub_I_main", "the start-up, before main"},
    };
    for (Named const& name : cases) {
        // A mismatch doesn't stop the loop, so the later rows are still checked. The demangled
        // name is printed because every row fails at this same line.
        EXPECT_EQ(shortName(name.demangled), name.said) << name.demangled;
    }
}
