/*
 * Passes the arguments to the program's entry and returns its code.
 */
#include "lib/run_app.h"

int main(int argc, char** argv) { return app::run_app(argc, argv); }
