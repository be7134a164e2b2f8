#pragma once
// A store of the user's data writes its new content to a draft beside its
// file (".<name>.lumivista-draft-XXXXXX", componentmodel/FileDraft.h) and
// renames it over the file once whole; a settings file is written under
// its lock ("<name>.lock"), and its draft under Qt's own lock and save
// ("<draft>.lock", "<draft>.XXXXXX"). A store cut short (a forced end, a
// crash) leaves these behind, which a later start removes: only while no
// other run of the program lives (componentmodel/RunFolder.h), since a run
// that is ending may be writing one still after a new start has begun;
// and a lock only where no live process holds it. The drafts' names are
// the program's own: every other file beside the user's files ("<name>.
// backup", "<name>.orig12") is the user's, and stays.
// Any thread.

class QString;

namespace ViewModel {

// Removes what stores of `path` cut short left beside it, and beside the
// file the links at `path` end at (componentmodel/WritePlace.h), also one
// not made yet: regular files named as above, nothing else.
void removeUnfinishedStores(const QString& path);

} // namespace ViewModel
