"""What the test runners share, imported as a package (`from lib import
harness`): every runner puts tests/ on its path, once, and takes the rest
from there.

  harness     the scenario tables' runs: work folder, snapshots, expected
              texts, answers at the menu, the tally
  scenario    the Scenario record, where it runs, and the texts the tools print
  display     a private X display (Xvfb) for the runs that need a window
  archive     the checks of the archives a user gets
  contract_fixture  the folder the platform contract runs in
"""
