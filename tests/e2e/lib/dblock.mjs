// Holds the journal database as a second reader would: a POSIX read lock on
// the bytes through which SQLite's unix locking shares a database file. While
// it is held the application reads as usual, but a write transaction cannot
// commit; it waits in the busy handler (5 s) until the lock is released.
// Perl (part of every Debian system) sets the lock, since Node cannot.
import { spawn } from 'node:child_process';

// SQLite's shared-lock range: PENDING_BYTE + 2 (0x40000002), 510 bytes.
const SHARED_FIRST = 0x40000002;
const SHARED_SIZE = 510;

// struct flock on 64-bit Linux: l_type, l_whence, (pad), l_start, l_len, l_pid, (pad).
const HOLDER = `
use strict; use Fcntl; use IO::Handle;
open(my $fh, '<', $ARGV[0]) or die "open: $!";
my $lock = pack('s s x4 q q i x4', F_RDLCK, 0, ${SHARED_FIRST}, ${SHARED_SIZE}, 0);
fcntl($fh, F_SETLKW, $lock) or die "lock: $!";
STDOUT->autoflush(1);
print "held\\n";
<STDIN>;
`;

// Takes the lock on the database file `file`; answers {release} once it is
// held. release() ends the holder and waits until the lock is gone; the end
// of test `t` releases it too.
export async function holdDatabase(t, file) {
  const child = spawn('perl', ['-e', HOLDER, file], { stdio: ['pipe', 'pipe', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  await new Promise((resolve, reject) => {
    child.stdout.once('data', resolve);
    exited.then(() => reject(new Error(`the database lock was not taken: ${errors.trim()}`)));
  });
  const release = async () => {
    child.stdin.end();
    await exited;
  };
  t.after(release);
  return { release };
}
