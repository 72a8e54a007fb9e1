// keyorder: an ordered table of text keys and integers (std::map) that holds and lists its
// entries in key order, whatever the order they went in, through insert, copy, first and last
// entry, clear, erase by key and swap. Each listing works on a copy of its own.
#include "finish_run.h"

#include <iostream>
#include <map>
#include <string>
#include <utility>

// The table comes by value, which is the point of the program: each listing walks a copy of its
// own, made as the call begins and gone when it returns.
void show(char const* caption,
          std::map<std::string, int> table) // NOLINT(performance-unnecessary-value-param)
{
    std::cout << caption << "\n";
    for (auto const& [key, value] : table) {
        std::cout << "KEY: " << key << "\t->\tVALUE: " << value << "\n";
    }
    std::cout << std::endl;
}

int main()
{
    // Should memory run out for an entry, a copy or a key, the script stops at that step, and
    // what it wrote so far still reaches standard output.
    finishWhenMemoryRunsOut("keyorder");

    std::map<std::string, int> m;

    m.insert(std::pair<std::string, int>("Alpha", 100));
    m.insert(std::pair<std::string, int>("Gamma", 300));
    m.insert(std::pair<std::string, int>("Delta", 400));
    m.insert(std::pair<std::string, int>("Beta", 200));

    std::map<std::string, int> m2 = m;

    auto entry = m.begin();
    std::cout << "FIrst key/value pair in m is: " << entry->first << ", " << entry->second
              << std::endl;
    entry = m.end();
    --entry;
    std::cout << "\nThe last key/value pair in m is: " << entry->first << ", " << entry->second
              << "\n\n";

    show("Contents of m are: ", m);

    m.clear();
    show("M is now empty: ", m);

    m2.erase("Delta");
    m2.erase("Alpha");
    show("M2 after erasing two key/values is: ", m2);

    m.swap(m2);
    show("\nM2 after swap is: ", m2);
    show("\nM after swap is: ", m);

    return finishRun("keyorder");
}
