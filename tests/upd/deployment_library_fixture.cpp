// The maker's deployment library as far as the running check asks it: the
// application manager's validation status, QUIL_DPL_STATUS (-3: it runs).
extern "C" int dpl_getKAMDeploymentValidationStatus(void*) { return QUIL_DPL_STATUS; }
