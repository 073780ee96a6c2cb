# Sourced by the scripts that run apt: hold_apt_lock takes a lock shared by
# them all (CI builds the cross libraries beside the suite, each installing
# what it needs), held until the script ends, so one adds sources or installs
# at a time; apt-get itself waits on dpkg's lock, but `apt-get update` fails
# at once on its lists' lock. /run/lock is open to every user; a read-only
# descriptor is enough for flock.
hold_apt_lock() {
    local file=/run/lock/mirutafu-apt.lock
    [ -e "$file" ] || : >"$file"
    exec {mirutafu_apt_lock}<"$file"
    flock "$mirutafu_apt_lock"
}
