// The stub's handler for an exception that nothing catches: end at once. The standard
// library's default handler prints the exception's type, which links its name demangler into
// the stub (tens of kilobytes) to say something nobody can read in a GUI program.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    std::abort();
}

}  // namespace __gnu_cxx
