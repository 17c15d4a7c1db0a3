#pragma once
// How the main window's Jobs menu opens the ink windows: through the
// openers the program installs (Client/windows/WindowHooks.h).

class Job;
class QWidget;

// The job's remap window, brought forward or made.
void OpenRemapInkWindow(Job& job, QWidget* parent);
// The job's adjust window with a table of its own.
void OpenAdjustSpotColorsWindow(Job& job, QWidget* parent);
