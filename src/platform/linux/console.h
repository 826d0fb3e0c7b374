// Keys from the terminal (console.cpp).
#ifndef VUEPAK_LINUX_CONSOLE_H
#define VUEPAK_LINUX_CONSOLE_H

// Makes the terminal the PC video model's last key source.
void attach_console_keys();

#endif
