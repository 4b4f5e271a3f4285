/* The LZMA SDK's reference decoder (public domain), compiled from where Debian's lzma-dev
   installs it rather than copied into the tree. It is the hot loop of the LZMA and xz methods,
   so the stub's size flags give way to speed here. */
#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC optimize("O2")
#endif
#include <LzmaDec.c>
