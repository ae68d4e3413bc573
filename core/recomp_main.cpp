// Placeholder until the native runtime lands: no routines.
int recomp_run() { return 0; }
int recomp_fits_cart() { return 0; }
