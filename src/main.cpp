/*
 * Hands the program's arguments to run_app and returns its exit code.
 */
#include "app/run.hpp"

int main(int argc, char** argv) { return ov::run_app(argc, argv); }
