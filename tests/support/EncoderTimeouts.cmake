# Read by ctest after the encoder tests found in their binaries: a failure bound fitted to the longest.
# Three encodes of six minutes of sound, two on one thread: about 15 s on a quiet machine, 19 s under
# the sanitizers, past 120 s with a hog on every core and the sanitizer suite beside it.
set_tests_properties("SegmentedEncode.AnEmptyPoolHoldsWhatOneThreadHoldsAndAFullOneGivesBackWhatItCannotUse"
                     PROPERTIES TIMEOUT 300)
