#!/bin/sh
# Runs a test program with a /dev/shm and System V IPC of its own where it
# may make them (as root). JACK keeps there, for the whole machine, what
# all its servers and clients share: the registry of its eight servers and
# its lock, and one metadata database of each user, which every client
# opens (also where no server runs) and every server that ends removes under
# the others. A test whose process is killed inside one of those locks, or
# whose server ends beside another's, would stop every later JACK client of
# the machine; so each test has its own, and what it leaves there goes with
# it. Elsewhere (an ordinary user) the program runs as it is.
if [ "$(id -u)" = 0 ]; then
    if unshare --mount --ipc --propagation private true 2>/dev/null; then
        exec unshare --mount --ipc --propagation private \
            sh -c 'mount -t tmpfs -o mode=1777,nosuid,nodev test-shm /dev/shm 2>/dev/null; exec "$@"' sh "$@"
    fi
    # Shown with a failure's output: a sound test that fails here may have
    # met another test's JACK state.
    echo "with-own-shm.sh: no namespace of its own here; /dev/shm is the machine's" >&2
fi
exec "$@"
