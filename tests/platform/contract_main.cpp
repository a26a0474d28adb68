// The contract on its own: the host's and the fault platform's test
// programs (tests/platform/run_contract.py runs them).
#include "tests/platform/contract.h"

int main() { platform::exit(contract::run() == 0 ? 0 : 1); }
