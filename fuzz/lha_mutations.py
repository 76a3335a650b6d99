#!/usr/bin/env python3
"""Mutation runs of LHA.EXE, kept out of the test suite.

usage: lha_mutations.py LHA.EXE RUNS [SEED] [CORPUS_DIR] [WORK_DIR]

Each run takes a real archive of the corpus, damages it (bit flips, cuts,
lying sizes with the level 0/1 checksum or level 2 CRC mended, hostile
names), and runs `LHA t`, `LHA l` and `LHA x A.LZH OUT\` in a sandbox
drive, each under a timeout. Reported, with the archive kept in
WORK_DIR/found: a crash or sanitizer report, a hang, a file outside OUT,
a temporary file or a link left in OUT, and exit code 0 with a file whose
bytes differ from the undamaged archive's ("silent": expected for files of
zero bytes, whose CRC is 0 whatever their stated length). Build LHA.EXE
with -fsanitize=address,undefined for the most out of it.
"""
import os, random, shutil, subprocess, sys, glob, hashlib, tempfile

LHA = os.path.abspath(sys.argv[1])
N = int(sys.argv[2])
seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
CORPUS = sys.argv[4] if len(sys.argv) > 4 else os.path.join(os.path.dirname(__file__), '..', '..', '..', 'shared', 'lzh-corpus')
WORK = sys.argv[5] if len(sys.argv) > 5 else tempfile.mkdtemp(prefix='lha-fuzz-')
rng = random.Random(seed)
corpus = sorted(p for p in glob.glob(os.path.join(CORPUS, '**', '*'), recursive=True)
                if os.path.isfile(p) and p.lower().endswith(('.lzh', '.lha', '.lzs', '.pma', '.exe'))
                and os.path.getsize(p) < 300000 and 'huge' not in p)
out_dir = os.path.join(WORK, 'found')
os.makedirs(out_dir, exist_ok=True)

def crc16(b):
    c = 0
    for x in b:
        c ^= x
        for _ in range(8): c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return c

def mutate(data):
    d = bytearray(data)
    kind = rng.randrange(9)
    if kind == 0 or len(d) < 30:
        for _ in range(rng.randint(1, 8)):
            if d: d[rng.randrange(len(d))] ^= 1 << rng.randrange(8)
    elif kind == 1:
        d = d[:rng.randrange(len(d))]
    elif kind == 2:  # header fields of the first header, then fix nothing
        off = rng.choice([0, 7, 8, 9, 10, 11, 12, 13, 14, 20, 21, 22, 24, 25, 26, 27])
        if off < len(d): d[off] = rng.choice([0, 1, 2, 3, 0x7f, 0x80, 0xff, rng.randrange(256)])
    elif kind == 3:  # lie about sizes (compressed / original) and fix the checksum of level 0/1
        for off in (7, 11):
            if off + 4 <= len(d) and rng.random() < 0.7:
                v = rng.choice([0, 1, 0xffffffff, 0x7fffffff, rng.randrange(1 << 32), int.from_bytes(d[off:off+4], 'little') + rng.randint(-50, 50)]) & 0xffffffff
                d[off:off+4] = v.to_bytes(4, 'little')
        if len(d) > 22 and d[20] in (0, 1):
            hs = d[0]
            if 2 + hs <= len(d): d[1] = sum(d[2:2 + hs]) & 0xff
    elif kind == 4:  # chunk overwrite with random bytes
        if len(d) > 4:
            s = rng.randrange(len(d)); n = rng.randint(1, 64)
            d[s:s+n] = bytes(rng.randrange(256) for _ in range(n))
    elif kind == 5:  # duplicate a part / insert
        s = rng.randrange(len(d)); n = rng.randint(1, 200)
        d[s:s] = d[s:s+n]
    elif kind >= 7 and len(d) > 26 and d[20] == 2:  # level 2: change bytes, fix the header CRC
        total = d[0] | d[1] << 8
        if total <= len(d) and total > 26:
            for _ in range(rng.randint(1, 4)):
                off = rng.randrange(2, total)
                if off in (21, 22): continue
                d[off] = rng.choice([0, 0xff, ord('.'), ord('/'), 0x5c, 1, rng.randrange(256)])
            pos = 26; nxt = d[24] | d[25] << 8
            while nxt and pos + nxt <= total:
                if d[pos] == 0:
                    d[pos+1] = d[pos+2] = 0
                    c = crc16(bytes(d[:total])); d[pos+1] = c & 255; d[pos+2] = c >> 8
                    break
                pos += nxt; nxt = d[pos-2] | d[pos-1] << 8
    else:  # rewrite the name in a level 0/1 header and fix the checksum
        if len(d) > 22 and d[20] in (0, 1):
            nl = d[21]
            name = bytearray(d[22:22+nl])
            choices = [b'../', b'/', b'\\', b'..\\', b'C:', b'\x01', b'\xff', b'CON', b'nul.txt', b'a/../../', b'.', b'']
            pos = rng.randrange(nl + 1)
            ins = rng.choice(choices)
            if nl > 0 and rng.random() < 0.5:
                name[pos:pos+len(ins)] = ins
                name = name[:nl]
                d[22:22+nl] = name.ljust(nl, b'_')
            hs = d[0]
            if 2 + hs <= len(d): d[1] = sum(d[2:2 + hs]) & 0xff
    return bytes(d)

def listing(root):
    res = {}
    for dp, dn, fn in os.walk(root):
        for n in dn + fn:
            p = os.path.join(dp, n)
            rel = os.path.relpath(p, root)
            if os.path.islink(p): res[rel] = 'link'
            elif os.path.isdir(p): res[rel] = 'dir'
            else:
                with open(p, 'rb') as f: res[rel] = hashlib.md5(f.read()).hexdigest()
    return res

def run(args, cwd, env):
    try:
        p = subprocess.run([LHA] + args, cwd=cwd, env=env, capture_output=True, timeout=20)
        return p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired:
        return 'timeout', b'', b''

problems = 0
def report(kind, data, detail):
    global problems
    problems += 1
    h = hashlib.md5(data).hexdigest()[:10]
    path = os.path.join(out_dir, f'{kind}-{h}.lzh')
    with open(path, 'wb') as f: f.write(data)
    print(f'{kind}: {path} {detail}', flush=True)

base_env = dict(os.environ)
base_env['ASAN_OPTIONS'] = 'detect_leaks=0:abort_on_error=0:exitcode=99'
base_env['UBSAN_OPTIONS'] = 'print_stacktrace=1:halt_on_error=1:exitcode=98'
reference = {}
for i in range(N):
    src = rng.choice(corpus)
    orig = open(src, 'rb').read()
    data = mutate(orig)
    if data == orig: continue
    sandbox = tempfile.mkdtemp(prefix='lhaf', dir=WORK)
    try:
        os.mkdir(os.path.join(sandbox, 'work'))
        with open(os.path.join(sandbox, 'work', 'A.LZH'), 'wb') as f: f.write(data)
        env = dict(base_env); env['VORNALE_DRIVES'] = 'C=' + sandbox
        cwd = os.path.join(sandbox, 'work')
        if src not in reference:
            refbox = tempfile.mkdtemp(prefix='ref', dir=WORK)
            os.mkdir(os.path.join(refbox, 'work'))
            shutil.copy(src, os.path.join(refbox, 'work', 'A.LZH'))
            e2 = dict(base_env); e2['VORNALE_DRIVES'] = 'C=' + refbox
            rc, so, se = run(['x', 'A.LZH', 'OUT\\'], os.path.join(refbox, 'work'), e2)
            reference[src] = (rc, listing(os.path.join(refbox, 'work', 'OUT')) if os.path.isdir(os.path.join(refbox, 'work', 'OUT')) else {})
            shutil.rmtree(refbox)
        for cmd in (['t', 'A.LZH'], ['l', 'A.LZH'], ['x', 'A.LZH', 'OUT\\']):
            rc, so, se = run(cmd, cwd, env)
            if rc == 'timeout':
                report('hang', data, f'{cmd} from {src}'); break
            if rc in (98, 99) or b'Sanitizer' in se or b'runtime error' in se or (isinstance(rc, int) and rc < 0):
                report('crash', data, f'{cmd} rc={rc} from {src}\n' + se.decode('latin1')[-3000:]); break
            if cmd[0] == 'x':
                top = set(os.listdir(sandbox)); work = set(os.listdir(cwd))
                if top != {'work'} or not work <= {'A.LZH', 'OUT'}:
                    report('outside', data, f'{top} {work} from {src}')
                got = listing(os.path.join(cwd, 'OUT')) if os.path.isdir(os.path.join(cwd, 'OUT')) else {}
                if any('.lha-' in k for k in got):
                    report('leftover', data, f'{[k for k in got if ".lha-" in k]} from {src}')
                if any(v == 'link' for v in got.values()):
                    report('link', data, f'from {src}')
                refrc, ref = reference[src]
                if rc == 0:
                    diff = [k for k in got if got[k] != 'dir' and k in ref and ref[k] != got[k]]
                    if diff:
                        report('silent', data, f'rc=0 but differs {diff} from {src}')
        for dp, dn, fn in os.walk(sandbox):
            for n in dn:
                os.chmod(os.path.join(dp, n), 0o755)
    finally:
        shutil.rmtree(sandbox, ignore_errors=True)
    if (i + 1) % 500 == 0: print(f'{i+1} runs, {problems} problems', flush=True)
print(f'done {N} runs, {problems} problems')
