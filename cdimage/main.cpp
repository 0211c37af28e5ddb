#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cdimage/quillon_app.h"

int main(int argc, char** argv) {
    // A program may be started with no name at all; the usage then shows its own.
    const std::string_view programName = argc > 0 && argv[0] != nullptr ? argv[0] : "quillon";
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return quillon::RunQuillon(programName, args, std::cout, std::cerr);
}
