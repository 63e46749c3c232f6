#pragma once

namespace quarl {

// Running out of memory must end a run with its report, not kill the program: throwing
// std::bad_alloc itself takes memory (the exception object), which the C++ runtime takes from
// a pool it could not have either when memory was short from the start. This keeps a block back
// for that moment: the first allocation that fails gives it up just before std::bad_alloc is
// thrown, so that the exception and the report can be had. Process-wide, like the handlers of
// signals; the program's main installs it once.
//
// Returns false when not even that block can be had: the program then ends at once, before it
// has opened or changed anything.
bool keep_memory_for_running_out();

}  // namespace quarl
