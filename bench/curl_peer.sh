#!/usr/bin/env bash
# The peer figure beside copy_bench: curl fetches the same requests a copy
# makes (one signed gateway call, three main pictures and one property picture
# per item) from the same sandbox market, five transfers at a time, each kept
# connection reused, writing every answer to a file as a copy does.
#   bench/curl_peer.sh BUILD_DIR [realistic|close-every] [ITEMS]
# Last line: wall time against the same ideal as copy_bench, the connections
# the market accepted and curl's CPU per item.
set -euo pipefail

build=${1:?usage: curl_peer.sh BUILD_DIR [realistic|close-every] [ITEMS]}
mode=${2:-realistic}
items=${3:-200}
sim="$build/sim/quillon-sim"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ $mode == realistic ]]; then
  connect=20 per_connection=1000
else
  connect=0 per_connection=1
fi
market=(--stores 1 --items "$items" --main-pictures 3 --prop-pictures 1
        --credential 31415926:peer-secret)

"$sim" "${market[@]}" --write-list "$work/list.txt" >/dev/null

start_market() {
  "$sim" "${market[@]}" "$@" >"$work/market.out" 2>&1 &
  market_pid=$!
  for _ in $(seq 100); do
    grep -q '^port:' "$work/market.out" && break
    sleep 0.05
  done
  port=$(awk '/^port:/ {print $2}' "$work/market.out")
}
stop_market() {
  kill -INT "$market_pid"
  wait "$market_pid" || true
}

# The requests, signed as the program signs them; the picture addresses come
# from the gateway's answers, read once before the timed run.
python3 - "$work" <<'EOF'
import hashlib, sys, time
work = sys.argv[1]
fields = ("prop_img.url,prop_img.properties,item_img.url,desc,title,cid,price,num,post_fee,"
          "input_str,input_pids,seller_cids,props,input_pids,input_str,property_alias,sku,outer_id,"
          "approve_status,has_discount,has_invoice,has_warranty,has_showcase,valid_thru,list_time,"
          "modified,delist_time,postage_id,location,freight_payer,post_fee,express_fee,ems_fee,"
          "has_warranty ")
stamp = time.strftime("%Y-%m-%d %H:%M:%S")
with open(f"{work}/gateway.txt", "w") as out:
    for line in open(f"{work}/list.txt", encoding="gbk"):
        item = line.split("||")[1]
        pairs = {"app_key": "31415926", "fields": fields, "format": "xml",
                 "method": "taobao.item.get", "num_iid": item, "sign_method": "md5",
                 "timestamp": stamp, "v": "2.0"}
        text = "peer-secret" + "".join(k + v for k, v in sorted(pairs.items())) + "peer-secret"
        sign = hashlib.md5(text.encode()).hexdigest().upper()
        query = "&".join(f"{k}={v.replace(' ', '%20')}" for k, v in pairs.items())
        out.write(f"http://gw.sandbox.test/router/rest?{query}&sign={sign}\n")
EOF

start_market
n=0
while read -r address; do
  n=$((n + 1))
  printf 'url = "%s"\noutput = "%s/answer%d.xml"\n' "$address" "$work" "$n"
done <"$work/gateway.txt" >"$work/first.cfg"
curl -s --no-progress-meter --parallel --connect-to "::127.0.0.1:$port" -K "$work/first.cfg"
stop_market

python3 - "$work" "$items" <<'EOF'
import re, sys
work, items = sys.argv[1], int(sys.argv[2])
gateway = [line.strip() for line in open(f"{work}/gateway.txt")]
with open(f"{work}/timed.cfg", "w") as out:
    n = 0
    for i, address in enumerate(gateway, 1):
        answer = open(f"{work}/answer{i}.xml", encoding="utf-8").read()
        pictures = re.findall(r"<url>(http://[^<]+)</url>", answer)
        for url in [address] + pictures:
            n += 1
            out.write(f'url = "{url}"\noutput = "{work}/out/{n}"\n')
EOF
mkdir -p "$work/out"

start_market --latency 20 --connect-latency "$connect" --requests-per-connection "$per_connection"
/usr/bin/time -f '%e %U %S' -o "$work/time.txt" \
  curl -s --no-progress-meter --parallel --parallel-max 5 --parallel-immediate --connect-to "::127.0.0.1:$port" \
  -K "$work/timed.cfg"
stop_market

read -r wall user system <"$work/time.txt"
connections=$(sed -n 's/.*connections: \([0-9]*\).*/\1/p' "$work/market.out" | tail -1)
requests=$(grep -c '^url' "$work/timed.cfg")
python3 - "$wall" "$user" "$system" "$items" "$connect" "$mode" "$connections" "$requests" <<'EOF'
import sys
wall, user, system = map(float, sys.argv[1:4])
items, connect = int(sys.argv[4]), int(sys.argv[5])
ideal = (items / 5 * 5 * 20 + 2 * connect) / 1000
print(f"curl {sys.argv[8]} requests for {items} items ({sys.argv[6]}): wall {wall:.2f} s = "
      f"{wall / ideal:.3f} x ideal {ideal:.2f} s, connections {sys.argv[7]}, "
      f"cpu {(user + system) * 1000 / items:.3f} ms per item")
EOF
