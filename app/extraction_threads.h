#pragma once
// How many workers the stub's extraction uses: the THREADS resource's count (mksfx
// --threads), else the default: two where the machine has two processors or more, one
// elsewhere. Two is what measurements under Wine showed best for many small files (creating,
// writing and closing files is where a second thread pays, and the system serialises part of
// it, so four did worse than two); more workers than processors only take turns.

namespace app {

unsigned extractionThreads();

}  // namespace app
