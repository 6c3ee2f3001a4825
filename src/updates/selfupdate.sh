#!/bin/bash
# ParlendoAi 自动更新脚本（交换 + 回滚）
# selfupdate.sh PID UNPACK SOURCE PREFIX LOG REFUSED [WATCH_SECONDS]
# Paths arrive as arguments and are only ever expanded inside double quotes.
# The trees only ever trade places in one step, so at every instant PREFIX holds a whole tree.
PID=$1
UNPACK=$2
SOURCE=$3
PREFIX=$4
LOG=$5
REFUSED=$6
WATCH=${7:-10}
APP_PID=""
STATUS=0

log() { echo "$(date '+%H:%M:%S') $1" >> "$LOG"; }

# Starts the app of the tree at $1 in a session of its own; APP_PID is its process.
start_app() {
    (cd / && exec setsid "$1/bin/parlendoai") </dev/null >/dev/null 2>&1 &
    APP_PID=$!
    log "启动: $1"
}

# Swaps the paths $2 and $3 in one step, run by the binary of the old tree standing at $1: it
# ran before, and it finds its libraries only inside its own tree.
exchange() {
    "$1/bin/parlendoai" --exchange "$2" "$3" >> "$LOG" 2>&1
}

# True while the app started last keeps running for WATCH seconds, or ends by itself with 0.
app_survives() {
    local ticks=0
    while [ "$ticks" -lt $((WATCH * 2)) ]; do
        if ! kill -0 "$APP_PID" 2>/dev/null; then
            wait "$APP_PID"
            STATUS=$?
            [ "$STATUS" -eq 0 ]
            return
        fi
        sleep 0.5
        ticks=$((ticks + 1))
    done
    return 0
}

# Leaves what an app started later needs to finish the install should this script be cut short
# from here on (see InstallRecovery): NUL-ended fields, this process named by its id and start time.
write_journal() {
    local line fields
    read -r line < "/proc/$$/stat"
    read -r -a fields <<< "${line##*) }"
    printf '%s\0' "$PREFIX" "$SOURCE" "$LOG" "$WATCH" "$(stat -c %d:%i -- "$SOURCE")" "$$" "${fields[19]}" \
        > "$UNPACK/install-journal"
}

# Removes the unpack folder, which the app made; nothing else is ever removed recursively. The
# journal goes first, so a removal cut short leaves nothing for a later start to act on.
clean_up() {
    case "${UNPACK##*/}" in
        .parlendoai-update-*) rm -f -- "$UNPACK/install-journal" && rm -rf -- "$UNPACK" ;;
    esac
}

log "开始更新 PID=$PID"
log "source=$SOURCE"
log "destination=$PREFIX"

# 等待当前进程退出
while kill -0 "$PID" 2>/dev/null; do
    sleep 0.5
done
log "进程已退出"

if [ ! -d "$SOURCE" ]; then
    log "错误: source 不存在!"
    ls -la "$UNPACK" >> "$LOG" 2>&1
    start_app "$PREFIX"
    exit 1
fi

write_journal

# Where the filesystem refuses the one-step swap nothing is installed: the app, started again,
# finds REFUSED and offers the download in the browser.
if ! exchange "$PREFIX" "$SOURCE" "$PREFIX"; then
    log "无法一步交换，未安装新版本"
    : > "$REFUSED"
    clean_up
    start_app "$PREFIX"
    exit 1
fi
log "交换完成"

start_app "$PREFIX"
if app_survives; then
    log "新版本运行正常"
    clean_up
    rm -f "$0"
    exit 0
fi

# The old tree stands whole at SOURCE now.
log "新版本异常退出 (状态 $STATUS)，回滚"
if exchange "$SOURCE" "$SOURCE" "$PREFIX"; then
    log "已恢复旧版本"
    clean_up
else
    log "恢复失败"
fi
start_app "$PREFIX"
exit 1
