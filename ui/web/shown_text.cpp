// Prints every character the page can show, for the font subset the build makes.
#include "ui/web/pagewords.h"

#include <cstdio>

int main() {
    const std::string text = ui::web::ShownText();
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Node.js is handed the last line only with its end: without it the ASCII would be lost.
    std::fputs("\n", stdout);
    return 0;
}
