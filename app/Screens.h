#pragma once
#include <memory>

class TBackend;

class TGridForm;
class TDetailForm;

// The two screens, for the life of the process.
extern TGridForm* GridForm;
extern TDetailForm* DetailForm;

// Start-up in its fixed order, up to the message loop.
void QuenloStartup();
// Start-up, then the message loop; returns once the application has terminated.
void QuenloRun();
// The whole program on a display: start-up, the loop, clean-up; returns the
// process's exit code.
int QuenloMain(std::unique_ptr<TBackend> ABackend);
