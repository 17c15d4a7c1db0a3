#pragma once
// Registers the RIP panels' classes with the editor's panel registry (once,
// at start-up, from the program and from tests).

void RegisterRipPanels();
