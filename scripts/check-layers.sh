#!/usr/bin/env bash
# Keeps the layers of the source tree apart: code outside src/frame/ never
# reaches the machine itself (no system header, no call of the system's file,
# terminal, signal, clock or process functions); src/frame/ includes nothing
# but its own headers; src/records/, the player's saved data, includes only
# its own and the frame's file layer (frame/files.h); only src/app/, the
# program's top, includes the headers of src/app/; and the console's parts
# share frame/consoleparts.h among themselves, console.h being the game's.
# Usage: check-layers.sh [SOURCE_DIR]  (default: the tree's src/)
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"

exec perl -e '
use strict;
use warnings;
use File::Find;

my $src = shift;
my $headers = qr{unistd\.h|fcntl\.h|sys/[\w/]+\.h|termios\.h|poll\.h|signal\.h|csignal|dirent\.h|langinfo\.h
                |pthread\.h|time\.h|ctime|chrono|thread|fstream|iostream|stdio\.h}x;
my $calls = join "|", qw(
    open openat creat read pread write pwrite close lseek flock fcntl ioctl fstat stat lstat fsync ftruncate
    unlink rename mkdir rmdir readlink access chdir getcwd dup dup2 pipe fork execl execle execlp execv execve
    execvp kill raise signal sigaction sigprocmask isatty tcgetattr tcsetattr poll ppoll select nanosleep
    usleep sleep clock_gettime gettimeofday time localtime localtime_r exit _exit _Exit abort atexit getenv
    setenv system popen fopen freopen fclose fread fwrite fgets fputs fprintf printf puts putchar getchar
    perror remove tmpfile mmap setlocale);
my @faults;

sub check {
    my $path = $File::Find::name;
    return unless -f $path && $path =~ /\.(cpp|h)$/;
    (my $relative = $path) =~ s{^\Q$src\E/?}{};
    my ($folder) = $relative =~ m{^([^/]+)/};
    $folder //= "";
    open my $in, "<", $path or die "$path: $!\n";
    my $inComment = 0;
    while (my $line = <$in>) {
        my $original = $line;
        # Comments, texts and characters say nothing about what is called.
        if ($inComment) {
            if ($line =~ s{^.*?\*/}{}) { $inComment = 0 } else { next }
        }
        $line =~ s{"(?:[^"\\]|\\.)*"}{""}g;
        $line =~ s{\x27(?:[^\x27\\]|\\.)*\x27}{\x27\x27}g;
        $line =~ s{/\*.*?\*/}{}g;
        $line =~ s{//.*}{};
        $inComment = 1 if $line =~ s{/\*.*}{};
        my $where = "$relative:$.: " . ($original =~ s/^\s+|\s+$//gr);
        if ($original =~ m{^\s*#\s*include\s*"([^"/]+)/([^"]*)"}) {
            my ($to, $header) = ($1, "$1/$2");
            if ($folder eq "frame" && $to ne "frame") {
                push @faults, "$where  (frame code includes what lies above the machine)";
            } elsif ($folder eq "records" && $to ne "records" && $header ne "frame/files.h") {
                push @faults, "$where  (records code uses more than the frame\x27s file layer)";
            } elsif ($folder ne "app" && $to eq "app") {
                push @faults, "$where  (only the program\x27s top includes src/app/)";
            } elsif ($folder ne "frame" && $header eq "frame/consoleparts.h") {
                push @faults, "$where  (the console\x27s parts are its own: the game has console.h)";
            }
        }
        next if $folder eq "frame";
        if ($original =~ m{^\s*#\s*include\s*<($headers)>}) {
            push @faults, "$where  (a system header outside src/frame/)";
        } elsif ($line =~ m{(?:^|[^\w.>:])(?:(?:std)?::)?($calls)\s*\(}) {
            push @faults, "$where  (calls $1 outside src/frame/)";
        }
    }
    close $in;
}

die "no source tree at $src\n" unless -d $src;
find({wanted => \&check, no_chdir => 1}, $src);
if (@faults) {
    print STDERR "Layer check failed: only src/frame/ touches the machine and it includes only itself; src/records/ uses\n";
    print STDERR "only the frame\x27s file layer; only src/app/ includes src/app/.\n";
    print STDERR "  $_\n" for sort { ($a =~ s/:.*//sr) cmp ($b =~ s/:.*//sr) || ($a =~ /:(\d+):/)[0] <=> ($b =~ /:(\d+):/)[0] } @faults;
    exit 1;
}
' "$src"
