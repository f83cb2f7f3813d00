/*
 * Hands the process's arguments to Entry::main and returns its result as the exit status.
 */
#include "entry.h"

int main(int argc, char** argv) { return Entry::main(argc, argv); }
