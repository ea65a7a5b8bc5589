// The console of headless runs, for tests and benchmarks: what was printed
// and waited, since the last reset of the headless machine.
#pragma once

#include <string>

const std::string& headless_console();       // CP866 bytes printed since the reset
long headless_waited_milliseconds();          // sum of console_wait since the reset
void console_record_clear();                  // nothing printed, nothing waited
