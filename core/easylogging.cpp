// The logging library is header plus one source file; it is compiled exactly
// once, here, into the core library.
#include <easylogging++.cc>
