// make_database [--force] SCRIPT DATABASE
// Creates the SQLite database file DATABASE from the SQL script SCRIPT (SQLite's own dialect).
// An existing DATABASE is kept unless --force is given. Exit status 0 on success, 1 on a failure,
// 2 on wrong arguments.
#include "platform/db/db.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    bool force = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--force")
            force = true;
        else
            files.push_back(arg);
    }
    if (files.size() != 2) {
        std::cerr << "usage: make_database [--force] SCRIPT DATABASE\n";
        return 2;
    }
    std::ifstream in(files[0], std::ios::binary);
    if (!in) {
        std::cerr << "make_database: cannot read " << files[0] << "\n";
        return 1;
    }
    std::ostringstream script;
    script << in.rdbuf();
    try {
        db::CreateDatabaseFromScript(files[1], script.str(), force);
    } catch (const RunTimeError &e) {
        if (e.number == 58)
            std::cerr << "make_database: " << files[1] << " exists already (use --force to replace it)\n";
        else
            std::cerr << "make_database: " << files[1] << ": error " << e.number << ": " << e.description
                      << "\n";
        return 1;
    }
    return 0;
}
