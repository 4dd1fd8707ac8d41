/*
 * Program entry point; it hands the command line to varno_main and returns its status.
 */
#include "translator/driver.h"

int main(int argc, char** argv) { return varno_main(argc, argv); }
