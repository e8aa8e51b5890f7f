// Which tests start threads. ThreadSanitizer runs only the test programs whose tests may start
// threads; a program left out of that pass (the page tests) must stay free of them, or a race
// there would go unseen. This check keeps that true: the normal build counts every thread the
// process starts, and in a program built with DRUVO_EXPECT_NO_THREADS a test that started one fails
// and says so.
#pragma once

namespace druvo::testing {

// Adds the listener that fails a test which started a thread. Called once by the entry point of a
// program built with DRUVO_EXPECT_NO_THREADS; false (and nothing added) in a build that does not
// count threads.
bool install_thread_check();

}  // namespace druvo::testing
