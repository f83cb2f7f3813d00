#!/bin/sh
# Installs the six plug-in bundles into the system plug-in folder. Runs as the
# superuser: /bin/sh -c <this text> vl-plugins <payload folder> <seal digest>...
# with one SHA-256 digest per bundle, in the order of names, of the code seal
# the installer verified: the payload folder stays writable by the user, so a
# staged bundle must be the very one that was checked.
# Every bundle is staged and verified before anything is replaced; replaced
# bundles go to a dated backup folder, and any failure during the replacement
# puts the system folder back as it was.
# The system folder may be writable by other users, who can put links in it
# at any moment: bundles are staged and checked in a folder only root can
# write to, every move is a rename on one volume, and a move into the system
# folder never follows a link.
set -eu
umask 022
# The installer may be gone while this runs, and with it the reader of our
# output: the run, its rollback and its cleanup must still finish.
trap '' PIPE

PAYLOAD=${1:?Missing payload}
shift
# The script works from inside the system folder (below).
case $PAYLOAD in
/*) ;;
*) PAYLOAD="$(pwd)/$PAYLOAD" ;;
esac

SYSTEM='/Library/Audio/Plug-Ins/VST3'
SUPPORT='/Library/Application Support'
BACKUP_BASE="$SUPPORT/Norbrook/VL Plugins/Backups"
REQUIREMENT='anchor apple generic and certificate leaf[subject.OU] = "R2D7XKQ4MZ"'
LOCK="$BACKUP_BASE/.installing"

fail() {
    printf '%s\n' "$*" >&2 || :
    exit 1
}

names() {
    printf '%s\n' 'VL Six Band EQ.vst3' 'VL Compressor.vst3' 'VL Gate.vst3' \
        'VL Vocal Reverb.vst3' 'VL De-Esser.vst3' 'VL Vocal Delay.vst3'
}

SEAL='Contents/_CodeSignature/CodeResources'

# The mount point of the volume that holds a folder.
volume() {
    /bin/df -P "$1" | /usr/bin/sed -n '2s/^[^%]*%[[:blank:]]*//p'
}

cleanup() {
    status=$?
    # A second signal must not cut the rollback short or leave the lock.
    trap '' HUP INT TERM
    trap - EXIT
    set +e
    if [ "$COMMITTING" = 1 ] && [ "$SUCCESS" != 1 ]; then
        while IFS= read -r name <&3; do
            if [ -d "$BACKUP/$name" ]; then
                # Only a cleared place may take the old bundle back: a move
                # onto a folder that is still there would nest inside it.
                if ! { /bin/rm -rf "./$name" && /bin/mv -h "$BACKUP/$name" "./$name"; }; then
                    printf 'Rollback needs attention: %s\n' "$name" >&2 || :
                fi
            elif [ -f "$BACKUP/new-$name" ]; then
                /bin/rm -rf "./$name"
            fi
        done 3<<EOF
$(names)
EOF
    fi
    if [ -n "$STAGE" ]; then
        /bin/rm -rf "$STAGE"
    fi
    if [ "$LOCKED" = 1 ]; then
        /bin/rmdir "$LOCK" 2>/dev/null
    fi
    exit "$status"
}

if [ $# -ne 6 ]; then
    fail "The installer did not name the six plug-ins it verified."
fi
for digest in "$@"; do
    case $digest in
    *[!0-9a-f]*) fail "The installer did not name the six plug-ins it verified." ;;
    esac
    if [ ${#digest} -ne 64 ]; then
        fail "The installer did not name the six plug-ins it verified."
    fi
done

if [ "$(/usr/bin/uname -m)" != arm64 ]; then
    fail "This build requires an Apple Silicon Mac."
fi

# The brackets keep the pattern from matching this shell's own command line.
if /usr/bin/pgrep -f '/SuperRack [P]erformer[.]app/Contents/MacOS/' >/dev/null 2>&1; then
    fail "Quit SuperRack Performer, then run the installer again."
fi

for destination in '/Library/Audio' '/Library/Audio/Plug-Ins' "$SYSTEM" \
    '/Library/Application Support/Norbrook' '/Library/Application Support/Norbrook/VL Plugins' "$BACKUP_BASE"; do
    if [ -L "$destination" ]; then
        fail "Refusing a symbolic-link destination: $destination"
    fi
    if [ -e "$destination" ] && [ ! -d "$destination" ]; then
        fail "Not a folder: $destination"
    fi
done

/bin/mkdir -p "$SYSTEM" "$SUPPORT"

# From here on the system folder is reached as the working folder: should
# someone swap its path for a link, every change still lands in the folder
# itself.
cd -P "$SYSTEM"
if [ "$(pwd -P)" != "$SYSTEM" ]; then
    fail "Refusing a symbolic-link destination: $SYSTEM"
fi

# The stage and the backups lie where only root can write, so that nobody can
# swap a folder on their path for a link while root copies and moves. The
# system's support folder must already be so; the suite's own folders are
# made so, each while its parent is root's alone.
for folder in /Library "$SUPPORT"; do
    if [ -n "$(/usr/bin/find "$folder" -prune \( ! -user 0 -o -perm -0020 -o -perm -0002 \))" ]; then
        fail "Refusing a folder that others than the administrator can change: $folder"
    fi
done
for folder in "$SUPPORT/Norbrook" "$SUPPORT/Norbrook/VL Plugins" "$BACKUP_BASE"; do
    if [ ! -d "$folder" ]; then
        /bin/mkdir "$folder"
    fi
    /usr/sbin/chown -h 0:0 "$folder"
    /bin/chmod go-w "$folder"
done

# A move between two volumes is a copy, which can fail halfway and leave a
# partial bundle where the whole one was: every move here must be a rename.
if [ "$(volume .)" != "$(volume "$BACKUP_BASE")" ]; then
    fail "The backup folder $BACKUP_BASE is on another volume than $SYSTEM: a replaced plug-in could not be moved there whole. Nothing was installed."
fi

STAGE=
BACKUP=
COMMITTING=0
SUCCESS=0
LOCKED=0
STOPPED=0

# The cleanup is armed before the lock is taken, and until the lock is known
# to be ours a signal only marks the run as stopped: whenever it comes, this
# run's lock goes with it and another run's lock stays.
trap cleanup EXIT
trap 'STOPPED=1' HUP INT TERM
if /bin/mkdir "$LOCK" 2>/dev/null; then
    LOCKED=1
fi
trap 'exit 1' HUP INT TERM
if [ "$STOPPED" = 1 ]; then
    exit 1
fi
if [ "$LOCKED" != 1 ]; then
    fail "Another suite installation is running, or a previous installation stopped. Contact Norbrook if retrying does not clear this message."
fi

# Stage folders left by a run that was killed: with the lock ours, no other
# run is using one. Earlier versions staged inside the system folder.
for stale in "$BACKUP_BASE"/.vl-plugins-stage.* ./.vl-plugins-stage.*; do
    if [ -e "$stale" ] || [ -L "$stale" ]; then
        /bin/rm -rf "$stale"
    fi
done

# Made by mktemp with mode 700, on the system folder's volume (checked above).
STAGE=$(/usr/bin/mktemp -d "$BACKUP_BASE/.vl-plugins-stage.XXXXXX")
BACKUP=$(/usr/bin/mktemp -d "$BACKUP_BASE/$(/bin/date +%Y%m%d-%H%M%S).XXXXXX")

while IFS= read -r name <&3; do
    if [ -L "$SYSTEM/$name" ]; then
        fail "Refusing a symbolic link: $name"
    fi
    if [ -e "$SYSTEM/$name" ] && [ ! -d "$SYSTEM/$name" ]; then
        fail "Move the unexpected file before installing: $name"
    fi
    if [ -L "$PAYLOAD/$name" ] || [ ! -d "$PAYLOAD/$name" ]; then
        fail "Missing plug-in: $name"
    fi
    /usr/bin/ditto --noqtn "$PAYLOAD/$name" "$STAGE/$name"
    # The copy keeps the payload's owner and modes. Only folders and regular
    # files are made root's alone; anything else (a link, a fifo, a device)
    # has no place in a bundle.
    others=$(/usr/bin/find "$STAGE/$name" ! -type d ! -type f)
    if [ -n "$others" ]; then
        fail "The $name payload holds an item that is neither a folder nor a file."
    fi
    /usr/sbin/chown -R 0:0 "$STAGE/$name"
    /bin/chmod -R go-w,ug-s "$STAGE/$name"
    /usr/bin/codesign --verify --strict "-R=$REQUIREMENT" "$STAGE/$name"
    # A bundle signed by the team but not the one the installer verified (an
    # older build, or another of the six under this name) stops here.
    seal=$(/usr/bin/shasum -a 256 <"$STAGE/$name/$SEAL")
    if [ "${seal%% *}" != "$1" ]; then
        fail "The $name payload changed after the installer checked it. Run the installer again."
    fi
    shift
done 3<<EOF
$(names)
EOF

COMMITTING=1

while IFS= read -r name <&3; do
    if [ -e "./$name" ] || [ -L "./$name" ]; then
        /bin/mv "./$name" "$BACKUP/$name"
    else
        /usr/bin/touch "$BACKUP/new-$name"
    fi
    # -h: a link someone put at that name is never followed; the move
    # fails instead, and the rollback puts the folder back.
    /bin/mv -h "$STAGE/$name" "./$name"
    /usr/bin/codesign --verify --strict "-R=$REQUIREMENT" "$SYSTEM/$name"
done 3<<EOF
$(names)
EOF

SUCCESS=1
printf 'Installed six plug-ins. Backups: %s\n' "$BACKUP" || :
