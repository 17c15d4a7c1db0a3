#pragma once
// The program's name as the core reports it, used in messages ("Viewer will
// not be able to ..."). The text is static and never freed.

const char* GetProgramName();
