// The contract on its own: the fault platform's test program
// (tests/platform/run_contract.py runs it; Linux's is linux_main.cpp).
#include "tests/platform/contract.h"

int main() { platform::exit(contract::run() == 0 ? 0 : 1); }
