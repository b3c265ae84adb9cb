#include <iostream>

#include "app/Screens.h"
#include "platform/backend/sdl/SdlBackend.h"

int main() { return QuenloMain(CreateSdlBackend, std::cerr); }
