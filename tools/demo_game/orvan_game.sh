#!/bin/sh
# Stand-in for the game: says that it started and notes it (with its
# arguments) in "orvan_started.txt" in its current folder, the game's.
echo "Orvan: the game has started."
echo "Orvan started [$*]" >> orvan_started.txt
