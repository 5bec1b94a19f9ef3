/*
 * Passes the command line to ProgramEntry, whose result becomes the exit code.
 */
#include "main/entry.h"

int main(int argc, char** argv) { return tusk::run::ProgramEntry(argc, argv); }
