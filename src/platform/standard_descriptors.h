#pragma once

namespace quarl {

// Gives each of the descriptors 0, 1 and 2 that is closed a file of its own, /dev/null, so that
// no file the program opens later (the terminal, an input, an output) takes the number of a
// standard stream and is taken for it. Standard input so opened reads as empty, as a pipe
// whose writer has closed does; standard output and standard error so opened are read-only,
// so that every write to them fails as it would on the closed descriptor (and is reported so).
// To be called first, before anything is opened.
void open_closed_standard_descriptors();

}  // namespace quarl
