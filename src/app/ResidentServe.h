// The resident velmora (velmora --server) and the velmora command's visit to it.
#pragma once

namespace velmora::app {

// Listens on the resident socket and shows the dialog for each command line a client hands
// over, one at a time; returns only when it cannot listen (1) or its event loop cannot run.
int RunServer(char* argv0);

// Hands this process's command line to a resident velmora of the same user when one answers
// and serves it: returns true with the dialog's code. False when this process is to do it
// itself (told on the error stream when a server answered but could not serve).
bool TryResident(int argc, char** argv, int* code);

}  // namespace velmora::app
