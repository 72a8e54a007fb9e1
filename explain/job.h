// explain as a shell's job: stopped at its terminal (Ctrl-Z), it stops the program that it runs
// with it, and continued (fg), continues it; the time that both were stopped counts against no
// time limit.
#pragma once

// Takes SIGTSTP from here on, unless explain was started ignoring it.
void stopAsAJob();
