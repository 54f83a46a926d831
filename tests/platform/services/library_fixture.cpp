// The library the loading tests open, built in variants that answer
// QUIL_FIXTURE_ANSWER so that a test can tell which bytes run. It also calls
// a function nobody defines: only lazy binding lets it load.
extern "C" int quil_fixture_undefined();

extern "C" int quil_fixture_answer() { return QUIL_FIXTURE_ANSWER; }

extern "C" int quil_fixture_calls_undefined() { return quil_fixture_undefined(); }
