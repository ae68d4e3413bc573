// The native routine runtime. (Completed by the runtime's own code.)
#pragma once
int recomp_run();
int recomp_fits_cart();
