/*
 * Hands the process arguments to runProgram(), whose result becomes the exit status.
 */
#include "app/demo.h"

int main(int argc, char** argv) { return quillox::runProgram(argc, argv); }
