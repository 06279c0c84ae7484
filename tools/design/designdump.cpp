// design-dump: prints the two windows' design as JSON, for the end-to-end checks that hold every
// front end's windows to it.
#include "ui/designjson.h"

#include <cstdio>

// usage: design-dump [FILE] (standard output without one)
int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && !std::freopen(argv[1], "w", stdout))) {
        std::fprintf(stderr, "usage: design-dump [FILE]\n");
        return 2;
    }
    std::puts(ui::DesignJson().c_str());
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
