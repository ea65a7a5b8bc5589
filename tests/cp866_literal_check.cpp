// Not part of any program: ctest compiles this file three ways. The plain text
// must compile; a character code page 866 lacks, or malformed UTF-8, must stop
// the build with the reason the conversion gives.
#include "machine/cp866.h"

#if defined(MISSING_CHARACTER)
const char* text = "Цена 5 €"_cp866; // the euro sign came after DOS
#elif defined(MALFORMED_UTF8)
const char* text = "Цена \xD0"_cp866; // the first byte of a Cyrillic letter alone
#else
const char* text = "Цена 5 руб. ╔═╗ №"_cp866;
#endif
