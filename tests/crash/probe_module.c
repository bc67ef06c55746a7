/* A module for the crash tests to load from a home folder. */
int purrlocke_probe_module(void);
int purrlocke_probe_module(void) { return 42; }
