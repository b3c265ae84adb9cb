#pragma once

class TGridForm;
class TDetailForm;

// The two screens, for the life of the process.
extern TGridForm* GridForm;
extern TDetailForm* DetailForm;

// Start-up in its fixed order, up to the message loop.
void QuenloStartup();
// Start-up, then the message loop; returns once the application has terminated.
void QuenloRun();
