// Prints the system's OEM code page, which Wine takes from the locale it is started in: the
// names tests ask it whether a locale gives the code page they need.
#include <cstdio>

#include "platform/win32.h"

int main() {
    std::printf("%u\n", GetOEMCP());
    return 0;
}
