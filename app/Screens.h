#pragma once
#include <memory>
#include <functional>
#include <ostream>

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
// The whole program: the backend, start-up, the loop. A failure that ends
// it (no display, a broken layout) is one line on AErrors and code 1.
int QuenloMain(const std::function<std::unique_ptr<TBackend>()>& ACreateBackend, std::ostream& AErrors);
