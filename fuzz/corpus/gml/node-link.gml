graph [
  directed 0
  big 9007199254740993
  checked 1
  name "paths"
  rounds 3
  scale 1.5
  tags "[&#34;a&#34;,&#34;b&#34;]"
  node [
    id 0
    label "start"
    weight 1
    kind "hub"
    crossing 0
    graphics [
      x -41.85798
      y 15.253105
      z -3.9806066
      w 1.0
      h 1.0
    ]
  ]
  node [
    id 1
    label "b"
    weight 2.5
    extra "null"
    graphics [
      x 10.220322
      y 3.225178
      z 2.4929447
      w 3.0
      h 2.0
    ]
  ]
  node [
    id 2
    label "7"
    weight 3
    counts "[1,2,3]"
    stamp "12345678901234"
    graphics [
      x 2.3528361
      y -76.019293
      z 0.57316136
      w 1.0
      h 1.0
    ]
  ]
  edge [
    source 0
    target 1
    key 0
    crossable 1
    strength 0.75
    graphics [
      Line [
        point [
          x -0.3911757
          y -3.45148
        ]
        point [
          x 5.186576486
          y -5.905266
        ]
      ]
    ]
  ]
  edge [
    source 0
    target 1
    key 1
    crossable 0
  ]
  edge [
    source 1
    target 2
    key 0
    note "plain"
  ]
]
